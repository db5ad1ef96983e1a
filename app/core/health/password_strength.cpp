#include "core/health/password_strength.h"

#include "core/health/common_passwords.h"

#include <zxcvbn.h>

#include <algorithm>
#include <cctype>
#include <optional>

namespace {
// An 11-digit mainland mobile number: "1", then 3 to 9, then nine digits. Guessing one blindly costs
// about 7 × 10^9 tries (33 bits), but a user's own number is known to anyone who targets them, and
// targeted guessing tries it first: it is counted as about a million guesses.
constexpr double kPhoneBits = 20.0;
constexpr qsizetype kLongestJudged = 100;

struct Piece {
    int begin = 0;
    int length = 0;
    ZxcTypeMatch_t type = NON_MATCH;
};

struct Matched {
    double bits = 0;
    QList<Piece> pieces;
};

// utf8 in lower case with common look-alike digits and signs read as letters ("w0a1n1" as
// "woaini"); i and l both stand behind "1".
QList<QByteArray> readings(const QByteArray& utf8) {
    QByteArray asI = utf8.toLower();
    QByteArray asL = asI;
    for (qsizetype i = 0; i < asI.size(); ++i) {
        const char c = asI[i];
        const char to = c == '0'                 ? 'o'
                        : c == '3'               ? 'e'
                        : (c == '4' || c == '@') ? 'a'
                        : (c == '5' || c == '$') ? 's'
                        : c == '7'               ? 't'
                        : c == '!'               ? 'i'
                                                 : 0;
        if (to) {
            asI[i] = to;
            asL[i] = to;
        } else if (c == '1') {
            asI[i] = 'i';
            asL[i] = 'l';
        }
    }
    return {utf8.toLower(), asI, asL};
}

Matched match(const QByteArray& utf8) {
    // zxcvbn works through every word of the user dictionary on each call, which costs more than the
    // rest of the estimate: only the entries the password can hold are handed in, in list order.
    QList<QByteArray> forms = readings(utf8);
    QList<const char*> words = CommonPasswords::instance().dictionaryHeldIn(forms);
    Matched out;
    ZxcMatch_t* info = nullptr;
    out.bits = ZxcvbnMatch(utf8.constData(), words.data(), &info);
    for (const ZxcMatch_t* m = info; m; m = m->Next)
        out.pieces.append({m->Begin, m->Length, ZxcTypeMatch_t(m->Type & ~MULTIPLE_MATCH)});
    ZxcvbnFreeInfo(info);
    for (QByteArray& form : forms)
        form.fill('\0');
    return out;
}

// Where a phone-like digit run stands (begin, length), if any.
std::optional<std::pair<int, int>> phoneRun(const QByteArray& utf8) {
    int i = 0;
    while (i < utf8.size()) {
        if (!std::isdigit(static_cast<unsigned char>(utf8[i]))) {
            ++i;
            continue;
        }
        int end = i;
        while (end < utf8.size() && std::isdigit(static_cast<unsigned char>(utf8[end])))
            ++end;
        if (end - i == 11 && utf8[i] == '1' && utf8[i + 1] >= '3' && utf8[i + 1] <= '9')
            return std::make_pair(i, end - i);
        i = end;
    }
    return std::nullopt;
}

bool allOf(const QByteArray& utf8, int (*test)(int)) {
    return std::all_of(utf8.begin(), utf8.end(),
                       [test](char c) { return test(static_cast<unsigned char>(c)) != 0; });
}

int characterCount(const QByteArray& utf8) {
    // Every byte that does not continue a UTF-8 sequence starts a character.
    return int(std::count_if(utf8.begin(), utf8.end(),
                             [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

QString pieceReason(const QByteArray& utf8, const Piece& piece) {
    switch (piece.type) {
    case DATE_MATCH:
    case YEAR_MATCH:
        return QStringLiteral("含日期");
    case SPATIAL_MATCH:
        return QStringLiteral("键盘连续键");
    case USER_MATCH:
    case USER_LEET_MATCH: {
        QByteArray text = utf8.mid(piece.begin, piece.length).toLower();
        const CommonPasswords::Kind kind = CommonPasswords::instance().kindOf(text);
        text.fill('\0');
        switch (kind) {
        case CommonPasswords::Kind::Pinyin:
            return QStringLiteral("含常见拼音");
        case CommonPasswords::Kind::Numbers:
            return QStringLiteral("含谐音数字");
        case CommonPasswords::Kind::Hanzi:
            return QStringLiteral("含常见词语");
        case CommonPasswords::Kind::Common:
            return QStringLiteral("含常见密码");
        }
        return QString();
    }
    case DICTIONARY_MATCH:
    case DICT_LEET_MATCH:
        return QStringLiteral("含常见单词");
    case SEQUENCE_MATCH:
    case REPEATS_MATCH:
        return QStringLiteral("连续或重复字符");
    default:
        return QString();
    }
}

// The reason of the guessable piece that covers most of the password.
QString structureReason(const QByteArray& utf8, const QList<Piece>& pieces) {
    QString best;
    int bestLength = 2; // shorter pieces say little
    for (const Piece& piece : pieces) {
        if (piece.length <= bestLength)
            continue;
        const QString reason = pieceReason(utf8, piece);
        if (!reason.isEmpty()) {
            best = reason;
            bestLength = piece.length;
        }
    }
    return best;
}
} // namespace

int PasswordStrength::scoreForBits(double bits) {
    if (bits < 20)
        return 0;
    if (bits < 35)
        return 1;
    if (bits < 50)
        return 2;
    if (bits < 70)
        return 3;
    return 4;
}

QString PasswordStrength::scoreLabel(int score) {
    switch (std::clamp(score, 0, kMaxScore)) {
    case 0:
        return QStringLiteral("很弱");
    case 1:
        return QStringLiteral("弱");
    case 2:
        return QStringLiteral("一般");
    case 3:
        return QStringLiteral("强");
    default:
        return QStringLiteral("很强");
    }
}

PasswordStrength::Estimate PasswordStrength::estimate(const QString& password) {
    QByteArray utf8 = password.toUtf8();
    Estimate result = estimateUtf8(utf8);
    utf8.fill('\0');
    return result;
}

PasswordStrength::Estimate PasswordStrength::estimateUtf8(const QByteArray& given) {
    Estimate result;
    // Matching time grows quickly with length; beyond this a password is strong on its first part.
    if (given.size() > kLongestJudged) {
        QByteArray head = given.left(kLongestJudged);
        result = estimateUtf8(head);
        head.fill('\0');
        return result;
    }
    const QByteArray& password = given;
    if (password.isEmpty()) {
        result.reason = QStringLiteral("未设置");
        return result;
    }
    // zxcvbn reads up to the first NUL; a password holding one is cut there and judged on the rest.
    const Matched whole = match(password);
    result.bits = whole.bits;

    const auto phone = phoneRun(password);
    if (phone) {
        // Built in one buffer: every copy of a plain text is wiped.
        QByteArray rest;
        rest.reserve(password.size());
        rest.append(QByteArrayView(password).first(phone->first));
        rest.append(QByteArrayView(password).sliced(phone->first + phone->second));
        const double restBits = rest.isEmpty() ? 0 : match(rest).bits;
        rest.fill('\0');
        result.bits = std::min(result.bits, restBits + kPhoneBits);
    }
    result.score = scoreForBits(result.bits);

    QByteArray lower = password.toLower();
    const bool common = CommonPasswords::instance().isCommon(lower);
    lower.fill('\0');
    if (common) {
        result.score = 0;
        result.reason = QStringLiteral("常见密码");
        return result;
    }
    if (characterCount(password) < 8) {
        result.score = std::min(result.score, kWeakAtMost);
        result.reason = QStringLiteral("过短");
        return result;
    }
    if (result.score > 2)
        return result;
    if (allOf(password, [](int c) { return std::isdigit(c); }))
        result.reason = QStringLiteral("仅数字");
    else if (phone)
        result.reason = QStringLiteral("含手机号");
    else
        result.reason = structureReason(password, whole.pieces);
    if (result.reason.isEmpty()) {
        result.reason = allOf(password, [](int c) { return std::isalpha(c); }) ? QStringLiteral("仅字母")
                                                                               : QStringLiteral("组合简单");
    }
    return result;
}
