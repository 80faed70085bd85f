// The update feed and the release archives: GET /updates.xml and
// GET /downloads/<name>, served from the folder given with --updates
// (updates.xml and downloads/<name> in it), read afresh on every request so a
// test can change a release between two checks. Public, like a download
// server: no token and no run id; a request that carries credentials or a
// body is refused, since the client never sends either here.
#include "Double.h"

#include <fstream>
#include <regex>
#include <sstream>
#include <utility>

#include <sys/stat.h>

namespace dbl {

namespace {

// A regular file (a link is not followed) read whole, or nothing.
bool readRegularFile(const std::string &path, std::string &out)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    out = bytes.str();
    return true;
}

void checkPlainGet(const Call &call)
{
    if (call.request.hasHeader("Authorization") || call.request.hasHeader("Cookie"))
        throw HttpError{400, "Неверный запрос", "credentials_not_expected"};
    if (!call.request.body.empty())
        throw HttpError{400, "Неверный запрос", "body_not_expected"};
    if (!call.query.empty())
        throw HttpError{404, "Не найдено", "not_found"};
}

} // namespace

void registerUpdateRoutes(Router &router, State &, const std::string &folder)
{
    router.add("GET", "/updates.xml", Access::Unscoped, [folder](Call &call, Response &res) {
        checkPlainGet(call);
        std::string feed;
        if (folder.empty() || !readRegularFile(folder + "/updates.xml", feed))
            throw HttpError{404, "Не найдено", "not_found"};
        res.status = 200;
        res.body = feed;
        res.contentType = "application/xml";
    });

    router.add("GET", "/downloads/{name}", Access::Unscoped, [folder](Call &call, Response &res) {
        checkPlainGet(call);
        static const std::regex safe("^[A-Za-z0-9][A-Za-z0-9._-]*$");
        const std::string &name = call.params.at("name");
        std::string archive;
        if (folder.empty() || !std::regex_match(name, safe) || !readRegularFile(folder + "/downloads/" + name, archive))
            throw HttpError{404, "Не найдено", "not_found"};
        res.status = 200;
        res.body = std::move(archive);
        res.contentType = "application/octet-stream";
    });
}

} // namespace dbl
