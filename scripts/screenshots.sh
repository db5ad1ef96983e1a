#!/usr/bin/env bash
# Starts Lockwren under Xvfb with a throw-away data folder and writes PNG screenshots:
#   bash scripts/screenshots.sh [OUTPUT_DIR]      (default: build/screenshots)
# The program with its test control channel must be built (build/bin/lockwren_under_test, made
# with the tests, or BUILD_DIR). Update offers come from a local stand-in server on 127.0.0.1;
# nothing else is contacted.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
out=$(realpath -m "${1:-$build/screenshots}")
mkdir -p "$out"
[ -x "$build/bin/lockwren_under_test" ] ||
    { echo "build the tests first: $build/bin/lockwren_under_test is missing" >&2; exit 1; }

# Inside: a private X display, HOME, ALLUSERSPROFILE and keyring (the test harness provides them).
exec "$root/tests/harness/run_isolated.sh" x11 bash -s "$root" "$build" "$out" <<'INNER'
set -euo pipefail
root=$1 build=$2 out=$3
scratch=$LOCKWREN_TEST_SCRATCH
control() { # the answers are shown only when a command fails
    python3 "$root/scripts/control.py" "$scratch/control" "$@" >"$scratch/answers" ||
        { echo "control failed; answers:" >&2; cat "$scratch/answers" >&2; return 1; }
}
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done' EXIT

start_server() { # version
    rm -f "$scratch/port"
    python3 "$root/scripts/update_server.py" "$scratch/port" --version "$1" &
    pids+=($!)
    for _ in $(seq 100); do [ -s "$scratch/port" ] && break; sleep 0.05; done
    export LOCKWREN_UPDATE_URL="http://127.0.0.1:$(cat "$scratch/port")/version"
}

start_program() { # [text the first screen shows]
    (cd "$build/bin" && LOCKWREN_TEST_CONTROL="$scratch/control" ./lockwren_under_test >>"$scratch/program.log" 2>&1) &
    program=$!
    control "wait ${1:-密码管理} 20000"
}

stop_program() { # without a tray host closing the window ends the program
    control close || true
    wait "$program" || true
}

# 1. In each skin: the main window of an empty vault, the skin page, the master password page,
#    the sign-in and profile pages, the dialog of the lock button, and the tool pages (password
#    generator, tools and calculator).
start_server 1.0.0
start_program
for skin in 0 1 2; do
    control "skin $skin" "page 0" "wait 添加第一条密码" "shot $out/main_window_empty_$skin.png" \
        "page 7" "shot $out/skin_page_$skin.png" \
        "page 11" "shot $out/master_password_page_$skin.png" \
        "page 9" "shot $out/login_page_$skin.png" \
        "page 10" "shot $out/profile_page_$skin.png" \
        "page 0" "lockbutton" "wait 未设置主密码" "shot $out/no_master_password_dialog_$skin.png" "click 取消" \
        "page 2" "wait 定制您的安全密码策略" "shot $out/password_generator_page_$skin.png" \
        "page 3" "wait 工具箱" "shot $out/tools_page_$skin.png" \
        "click 计算器" "click 1" "click ÷" "click 3" "click =" "wait 0.3333333333" \
        "shot $out/calculator_page_$skin.png" "click AC"
done
stop_program

# 2. The update dialog in each state: offer, downloading, failed (the served file does not match).
start_server 2.0.0
start_program
control "wait 发现新版本 20000" "shot $out/update_dialog_offer.png" "click 立即更新" \
    "wait 正在下载 20000" "wait 正在下载: 2 20000" "shot $out/update_dialog_downloading.png" \
    "wait 更新失败 60000" "shot $out/update_dialog_failed.png"
stop_program

# The categories page with its dialogs, the settings page with its dialogs and menu. No update is
# offered here: its dialog would cover the page.
start_server 1.0.0
start_program
for skin in 0 1 2; do
    control "skin $skin" \
        "page 1" "wait 工作" "shot $out/category_page_$skin.png" \
        "click 新建分类" "wait 图标：工作" "shot $out/category_dialog_$skin.png" "click 取消" \
        "click 删除分类 其他" "wait 确认删除" "shot $out/category_delete_dialog_$skin.png" "click 取消" \
        "page 8" "wait 自动锁屏" "shot $out/settings_page_$skin.png" \
        "click 选择锁屏时间" "shot $out/settings_auto_lock_menu_$skin.png" "key Escape" \
        "click 软件介绍" "wait 本地存储" "shot $out/settings_introduction_dialog_$skin.png" "click 我知道了" \
        "click 使用说明" "wait 安全提示" "shot $out/settings_guide_dialog_$skin.png" "click 我知道了" \
        "click 扫码入群" "wait 加入 QQ 群反馈" "click 复制群号" "wait 已复制" \
        "shot $out/settings_group_dialog_$skin.png" "click 关闭"
done
stop_program

# 3. The record page in each skin: with records whose texts are long (Chinese and Latin names, an
#    address with an encoded redirect, a note without spaces, emoji), its dialogs and menus, a
#    search and a category without matches. Passwords stored as plain text (as an old vault holds
#    them) are shown as they are.
python3 - "$ALLUSERSPROFILE/lockwren_new/data/lockwren.db" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
redirect = ("https://login.example-identity.com/oauth2/v2.0/authorize?client_id=5f3c1a2b-8d4e-4c6f-9a0b"
            "&response_type=code&redirect_uri=https%3A%2F%2Fportal.example.org%2Fauth%2Fcallback%3Fnext"
            "%3D%252Fdashboard%252Fsettings%252Fsecurity%26lang%3Dzh-CN&scope=openid%20profile%20email"
            "&state=9b8a7c6d5e4f3a2b1c0d9e8f7a6b5c4d")
note = ("恢复码：" + "-".join(f"{i:04d}ABCD" for i in range(40)) +
        "。换手机前记得先解绑，客服电话在官网底部🙂")
rows = [("1", "GitHub 公司账号 🐙", "octocat.works.at.a.rather.long.company.name@example-corporation.com",
         redirect, note, "cat_work", 1, 1),
        ("2", "QQ 邮箱", "12345@qq.com", "mail.qq.com", "", "cat_email", 0, 0),
        ("3", "淘宝 — 家里共用的购物账号（用妈妈的手机号登录）🛒", "shopper", "taobao.com",
         "双十一之前改过一次密码", "cat_shopping", 0, 0),
        ("4", "Weibo / 微博 international edition for the overseas phone number", "weibo-user", "", "",
         "cat_social", 0, 0)]
for i, (id_, name, account, url, notes, cat, pinned, liked) in enumerate(rows):
    db.execute("INSERT OR REPLACE INTO password (id, name, account, password, url, notes, category_id, "
               "created_time, update_time, liked, pinned, sort_order) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)",
               (id_, name, account, "example-password", url, notes, cat, "2024-03-05 09:07:02",
                "2024-06-01 18:30:00", liked, pinned, i))
db.commit()
PY
start_program
for skin in 0 1 2; do
    control "skin $skin" "page 0" "wait GitHub" "click GitHub" "wait 最后更新" \
        "shot $out/record_page_$skin.png" \
        "click 显示密码" "shot $out/record_page_revealed_$skin.png" \
        "click 记录操作" "shot $out/record_row_menu_$skin.png" "key Escape" \
        "click 更多" "shot $out/record_detail_menu_$skin.png" "key Escape" \
        "click 更多操作" "shot $out/record_page_more_menu_$skin.png" "key Escape" \
        "click 添加密码" "wait 新建密码" "shot $out/record_new_dialog_$skin.png" \
        "click 选择分类" "shot $out/record_new_dialog_categories_$skin.png" "key Escape" "click 关闭" \
        "click 编辑" "wait 保存" "shot $out/record_edit_dialog_$skin.png" "click 关闭" \
        "click 绑定 TOTP" "wait 通过二维码识别" "shot $out/record_totp_dialog_$skin.png" "click 取消" \
        "click 记录操作" "menu 删除" "wait 确认删除" "shot $out/record_delete_dialog_$skin.png" "click 先留着" \
        "click 复制账号" "wait 已复制" "shot $out/record_toast_$skin.png" \
        "click 搜索名称/账号/网址" "type 没有这样的记录" "wait 没有找到匹配的密码" \
        "shot $out/record_search_without_match_$skin.png" "key Ctrl+A" "key Backspace" \
        "click 社交" "wait 这个分类还没有密码" "shot $out/record_category_empty_$skin.png" "click 全部" \
        "page 4" "wait GitHub" "shot $out/record_page_liked_$skin.png"
done
# The spreadsheet entries of the "more" menu, and an import caught while it runs: a workbook large
# enough that the progress count is still on screen when the picture is taken (Debian's python3 with
# python3-openpyxl, whatever python3 comes first on the PATH).
/usr/bin/python3 - "$scratch/many.xlsx" <<'PY'
import sys
from openpyxl import Workbook
wb = Workbook(write_only=True)
ws = wb.create_sheet("Passwords")
ws.append(["名称", "账号", "密码", "网址", "备注", "分类名称"])
for i in range(40000):
    ws.append([f"站点 {i}", f"user{i}@example.com", f"Pw-{i}-x7", f"https://site{i}.example.com", "", "工作"])
wb.save(sys.argv[1])
PY
control "skin 0" "page 0" "wait GitHub" "click 更多操作" \
    "nextfile $scratch/many.xlsx" "menu 从 Excel 导入" "wait 正在导入: 2 60000" \
    "shot $out/record_page_import_progress.png" "wait 成功导入 40000 条记录 300000"
python3 - "$ALLUSERSPROFILE/lockwren_new/data/lockwren.db" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("UPDATE password SET liked = 0")
db.commit()
PY
stop_program
start_program
control "page 4" "wait 还没有收藏的密码" "shot $out/record_page_no_favourites.png"
stop_program

# 4. The lock screen: a vault with a master password starts locked.
python3 - "$ALLUSERSPROFILE/lockwren_new/data/lockwren.db" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
# A value from an older version (clear text) is enough to make the vault start locked.
db.execute("INSERT OR REPLACE INTO settings (key, value) VALUES ('master_password', 'screenshot')")
db.commit()
PY
start_program 应用已锁定
control "shot $out/lock_screen.png"
stop_program

ls "$out"
INNER
