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

# 1. The main window in each skin, the master password page, the dialog of the lock button.
start_server 1.0.0
start_program
control "skin 0" "shot $out/main_window_melodrift.png" \
    "skin 1" "shot $out/main_window_classic_red.png" \
    "skin 2" "shot $out/main_window_cool_black.png" \
    "page 7" "shot $out/skin_page.png" \
    "page 11" "shot $out/master_password_page.png" \
    "page 9" "shot $out/login_page.png" \
    "page 10" "shot $out/profile_page.png" \
    "page 0" "lockbutton" "wait 未设置主密码" "shot $out/no_master_password_dialog.png" "click 取消"
stop_program

# The tool pages: password generator, tools and calculator, the calculator in each skin.
start_server 1.0.0
start_program
control "page 2" "wait 定制您的安全密码策略" "shot $out/password_generator_page.png" \
    "page 3" "wait 工具箱" "shot $out/tools_page.png" \
    "click 计算器" "click 1" "click ÷" "click 3" "click =" "wait 0.3333333333" \
    "skin 0" "shot $out/calculator_page_melodrift.png" \
    "skin 1" "shot $out/calculator_page_classic_red.png" \
    "skin 2" "shot $out/calculator_page_cool_black.png"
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
control "page 1" "wait 工作" "shot $out/category_page.png" \
    "click 新建分类" "wait 图标：工作" "shot $out/category_dialog.png" "click 取消" \
    "click 删除分类 其他" "wait 确认删除" "shot $out/category_delete_dialog.png" "click 取消" \
    "page 8" "wait 自动锁屏" "shot $out/settings_page.png" \
    "click 软件介绍" "wait 本地存储" "shot $out/settings_introduction_dialog.png" "click 我知道了" \
    "click 使用说明" "wait 安全提示" "shot $out/settings_guide_dialog.png" "click 我知道了" \
    "click 扫码入群" "wait 加入 QQ 群反馈" "click 复制群号" "wait 已复制" "shot $out/settings_group_dialog.png" \
    "click 关闭"
stop_program

# 3. The record page: with records, a record's dialogs, and the empty favourites page. Passwords
#    stored as plain text (as an old vault holds them) are shown as they are.
python3 - "$ALLUSERSPROFILE/lockwren_new/data/lockwren.db" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
rows = [("1", "GitHub", "octocat", "github.com", "工作账号", "cat_work", 1, 1),
        ("2", "QQ 邮箱", "12345@qq.com", "mail.qq.com", "", "cat_email", 0, 0),
        ("3", "淘宝", "shopper", "taobao.com", "", "cat_shopping", 0, 0),
        ("4", "微博", "weibo-user", "", "", "cat_social", 0, 0)]
for i, (id_, name, account, url, notes, cat, pinned, liked) in enumerate(rows):
    db.execute("INSERT OR REPLACE INTO password (id, name, account, password, url, notes, category_id, "
               "created_time, update_time, liked, pinned, sort_order) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)",
               (id_, name, account, "example-password", url, notes, cat, "2024-03-05 09:07:02",
                "2024-06-01 18:30:00", liked, pinned, i))
db.commit()
PY
start_program
control "page 0" "wait GitHub" "shot $out/record_page.png" \
    "click 显示密码" "shot $out/record_page_revealed.png" \
    "click 添加密码" "wait 新建密码" "shot $out/record_new_dialog.png" "click 关闭" \
    "click 编辑" "wait 保存" "shot $out/record_edit_dialog.png" "click 关闭" \
    "click 绑定 TOTP" "wait 通过二维码识别" "shot $out/record_totp_dialog.png" "click 取消" \
    "click 记录操作" "menu 删除" "wait 确认删除" "shot $out/record_delete_dialog.png" "click 先留着" \
    "page 4" "shot $out/record_page_liked.png"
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
control "page 0" "wait GitHub" "click 更多操作" "shot $out/record_page_more_menu.png" \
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
control "page 4" "wait 暂无密码数据" "shot $out/record_page_empty.png"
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
