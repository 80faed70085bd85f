// Feedback to support: POST /v1/feedback with
//   {"idempotency","kind","message","version","platform","language","attachments":[{"name","data"}]}
// answers the receipt {"id","status"}. A request is filed once per key: a
// repeat of the same request under its key gets the first receipt, another
// request under a used key is 422 (as every idempotent route).
// Attachments travel as standard base64: at most 3, 2 MiB each and 4 MiB in
// all, with the extensions support opens. The route takes bodies up to
// 6 MiB; every other route stops at 1 MiB.
#include "WalletState.h"

#include <algorithm>
#include <cctype>

namespace dbl {

namespace {

constexpr std::size_t feedbackBodyLimit = 6 << 20;
constexpr std::size_t attachmentLimit = 2 << 20;
constexpr std::size_t attachmentsLimit = 4 << 20;

std::string g_feedbackStatus = "QUEUED";
json g_feedbackReceived = json::array();
long long g_nextTicket = 4217;

// Characters as a reader counts them, near enough for a length rule:
// combining marks, variation selectors, skin tones, tags and what a
// zero-width joiner glues on count with the character before them, and a
// pair of regional indicators is one flag.
std::size_t graphemes(const std::string &text)
{
    std::size_t count = 0;
    bool joinNext = false;
    bool openFlag = false;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = text[i];
        const int length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
        char32_t cp = length == 1 ? c : length == 2 ? (c & 0x1f) : length == 3 ? (c & 0x0f) : (c & 0x07);
        for (int k = 1; k < length && i + k < text.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3f);
        i += length;
        const bool extending = (cp >= 0x300 && cp <= 0x36f) || (cp >= 0x1ab0 && cp <= 0x1aff) || (cp >= 0x20d0 && cp <= 0x20ff)
            || (cp >= 0xfe00 && cp <= 0xfe0f) || (cp >= 0xfe20 && cp <= 0xfe2f) || (cp >= 0x1f3fb && cp <= 0x1f3ff)
            || (cp >= 0xe0020 && cp <= 0xe007f) || cp == 0x200d;
        const bool regional = cp >= 0x1f1e6 && cp <= 0x1f1ff;
        if (cp == 0x200d) {
            joinNext = true;
            continue;
        }
        if (extending || joinNext || (regional && openFlag)) {
            joinNext = false;
            openFlag = false;
            continue;
        }
        openFlag = regional;
        ++count;
    }
    return count;
}

// The text without white space at either end (ASCII and the Unicode spaces
// a text editor makes).
std::string trimmed(const std::string &text)
{
    const auto blank = [&](size_t at, size_t &length) {
        const unsigned char c = text[at];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
            length = 1;
            return true;
        }
        static const char *const spaces[] = {"\xc2\xa0", "\xe2\x80\x80", "\xe2\x80\x81", "\xe2\x80\x82", "\xe2\x80\x83", "\xe2\x80\x84",
                                              "\xe2\x80\x85", "\xe2\x80\x86", "\xe2\x80\x87", "\xe2\x80\x88", "\xe2\x80\x89", "\xe2\x80\x8a",
                                              "\xe2\x80\xa8", "\xe2\x80\xa9", "\xe2\x80\xaf", "\xe2\x81\x9f", "\xe3\x80\x80", "\xc2\x85"};
        for (const char *space : spaces) {
            const std::string s(space);
            if (text.compare(at, s.size(), s) == 0) {
                length = s.size();
                return true;
            }
        }
        return false;
    };
    size_t start = 0;
    size_t length = 0;
    while (start < text.size() && blank(start, length))
        start += length;
    size_t end = text.size();
    while (end > start) {
        bool found = false;
        for (size_t back = 1; back <= 3 && back <= end - start; ++back) {
            if (blank(end - back, length) && length == back) {
                end -= back;
                found = true;
                break;
            }
        }
        if (!found)
            break;
    }
    return text.substr(start, end - start);
}

bool allowedName(const std::string &name)
{
    static const std::vector<std::string> extensions{"png", "jpg", "jpeg", "webp", "heic", "heif", "pdf", "txt", "log"};
    if (name.empty() || name.size() > 255 || name.find('/') != std::string::npos || name.find('\0') != std::string::npos)
        return false;
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot + 1 == name.size())
        return false;
    std::string extension = name.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
    return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

} // namespace

void registerFeedbackRoutes(Router &router, State &state)
{
    state.onReset([] {
        g_feedbackStatus = "QUEUED";
        g_feedbackReceived = json::array();
    });

    router.add("POST", "/v1/feedback", Access::Bearer, idempotent("idempotency", [](Call &call, Response &res) {
        const json body = call.body();
        call.exactKeys(body, {"idempotency", "kind", "message", "version", "platform", "language", "attachments"});
        const std::string kind = call.text(body, "kind");
        const std::string message = call.text(body, "message");
        const std::string version = call.text(body, "version");
        const std::string platform = call.text(body, "platform");
        const std::string language = call.text(body, "language");
        if (kind != "complaint" && kind != "suggestion" && kind != "other")
            throw HttpError{400, "Неверный запрос", "bad_request"};
        if (platform != "linux" && platform != "mac")
            throw HttpError{400, "Неверный запрос", "bad_request"};
        if (version.empty() || version.size() > 64 || !knownLanguage(language))
            throw HttpError{400, "Неверный запрос", "bad_request"};
        if (graphemes(trimmed(message)) < 10 || graphemes(message) > 5000)
            throw HttpError{400, "Сообщение — от 10 до 5 000 символов.", "bad_message"};
        const json &attachments = body["attachments"];
        if (!attachments.is_array() || attachments.size() > 3)
            throw HttpError{400, "Можно прикрепить до 3 файлов.", "too_many_attachments"};
        json received = json::array();
        std::size_t total = 0;
        for (const json &attachment : attachments) {
            if (!attachment.is_object())
                throw HttpError{400, "Неверный запрос", "bad_request"};
            call.exactKeys(attachment, {"name", "data"});
            const std::string name = call.text(attachment, "name");
            std::string bytes;
            if (!allowedName(name) || !base64Decode(call.text(attachment, "data"), bytes) || bytes.size() > attachmentLimit
                || (total += bytes.size()) > attachmentsLimit)
                throw HttpError{400, "Не удалось прикрепить файл. Проверьте формат и размер: до 2 МБ на файл и 4 МБ всего.", "bad_attachment"};
            received.push_back(json{{"name", name}, {"size", bytes.size()}});
        }
        const std::string id = "DZ-" + std::to_string(g_nextTicket++);
        g_feedbackReceived.push_back(json{{"id", id},
                                          {"account", call.account->id},
                                          {"kind", kind},
                                          {"message", message},
                                          {"version", version},
                                          {"platform", platform},
                                          {"language", language},
                                          {"attachments", received}});
        sendJson(res, 200, json{{"id", id}, {"status", g_feedbackStatus}});
    }), feedbackBodyLimit);

    // {"status": "ACCEPTED"}: the status new receipts carry (any text).
    router.control("POST", "/__double/feedback", [](Call &call, Response &res) {
        const json body = call.body();
        g_feedbackStatus = call.text(body, "status");
        sendJson(res, 200, json{{"status", g_feedbackStatus}});
    });

    // What support received, oldest first (attachments by name and size).
    router.control("GET", "/__double/feedback", [](Call &, Response &res) {
        sendJson(res, 200, g_feedbackReceived);
    });
}

} // namespace dbl
