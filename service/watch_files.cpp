/*
 * Holds a fixed set of page and game files in memory and answers watch requests from it. Loading
 * walks the list once, reads each file whole, compresses the ones marked for it and gives up on
 * the first failure, so a loaded set is complete. A request then only looks up a name in that set,
 * picks a stored form the client accepts and copies it into a reply. The set is handed out as
 * const, and the reply code takes a null set to mean that watching is not offered.
 */
#include "watch_files.h"

#include <charconv>
#include <fstream>
#include <iterator>

#include "score_service.h"

namespace scores {

namespace {

// One row of the fixed list. The views point at string literals, so a row owns nothing.
struct Listed {
    std::string_view served;  // the name under /watch/
    std::string_view file;    // under the page's folder or the game's
    bool fromGame;
    std::string_view contentType;
    bool compress;
};

// Everything a watch page may load; nothing else is read or served. The
// packs are whole: the script cuts them into pictures as the game does.
constexpr Listed kListed[] = {
    {"watch.html", "watch.html", false, "text/html; charset=utf-8", true},
    {"watch.js", "watch.js", false, "text/javascript; charset=utf-8", true},
    {"watch.css", "watch.css", false, "text/css; charset=utf-8", true},
    {"brim_watch.mjs", "brim_watch.mjs", false, "text/javascript; charset=utf-8", true},
    {"brim_watch.wasm", "brim_watch.wasm", false, "application/wasm", true},
    {"GameBack.dat", "data/GameBack.dat", true, "application/octet-stream", false},
    {"Hero.dat", "data/Hero.dat", true, "application/octet-stream", false},
    {"Zombie.dat", "data/Zombie.dat", true, "application/octet-stream", false},
    {"Witch.dat", "data/Witch.dat", true, "application/octet-stream", false},
    {"Skelet.dat", "data/Skelet.dat", true, "application/octet-stream", false},
    {"Bonuses.dat", "data/Bonuses.dat", true, "application/octet-stream", false},
    {"Graves.dat", "data/Graves.dat", true, "application/octet-stream", false},
    {"Platforms.dat", "data/Platforms.dat", true, "application/octet-stream", false},
    {"Interface.dat", "data/Interface.dat", true, "application/octet-stream", false},
    {"Lifes.dat", "data/Lifes.dat", true, "application/octet-stream", false},
    {"Numbers.dat", "data/Numbers.dat", true, "application/octet-stream", false},
    {"GameOver.png", "data/GameOver.png", true, "image/png", false},
    {"splash.png", "data/splash.png", true, "image/png", false},
    {"clock.wid", "data/_fontg/DS CenturyCapitals.wid", true, "application/octet-stream", false},
    {"text.wid", "data/_fontw/Lezvie KK.wid", true, "application/octet-stream", false},
};

// The largest file on the list is the game's biggest pack, a few hundred
// KiB: anything far beyond is not the game's.
constexpr std::uintmax_t kMostFileBytes = 16u << 20;

// Reads a file into memory, or returns nothing and puts the path and the cause in `why`. The size
// is checked before reading, so an oversized file is refused without being loaded; one of exactly
// 16 MiB still passes.
std::optional<std::string> ReadWhole(const std::filesystem::path& path, std::string& why) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) {
        why = path.string() + ": " + ec.message();
        return std::nullopt;
    }
    if (size > kMostFileBytes) {
        why = path.string() + ": larger than any file of the game";
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A failed open sets the fail bit without the end-of-file bit, so both tests are false and the
    // error is reported rather than an empty file returned.
    if (!in.good() && !in.eof()) {
        why = path.string() + ": cannot be read";
        return std::nullopt;
    }
    return bytes;
}

// Falls back to "." when the link cannot be read; the default folders below are then relative to
// the working directory.
std::filesystem::path SelfDir() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path(".") : self.parent_path();
}

// `text` goes into the page unescaped, and one caller passes a code element in it, so it must stay
// fixed markup and never carry text from the request.
Reply Plain(int status, std::string_view text) {
    Reply reply;
    reply.status = status;
    reply.contentType = "text/html; charset=utf-8";
    reply.body =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<title>Brimhollow \xE2\x80\x93 watch a game</title>\n</head>\n<body>\n<p>";
    reply.body += text;
    reply.body += "</p>\n<p><a href=\"/\">The world results</a></p>\n</body>\n</html>\n";
    return reply;
}

Reply Serve(const WatchFiles::File& file, std::string_view acceptEncoding) {
    Reply reply;
    reply.contentType = file.contentType;
    // Set even when the plain body goes out, because another client asking for the same address
    // may get a compressed form.
    if (!file.gzip.empty()) reply.varies = true;
    // Brotli is tried before gzip. An empty form means the file was not compressed at load.
    if (!file.brotli.empty() && AcceptsEncoding(acceptEncoding, "br")) {
        reply.contentEncoding = "br";
        reply.body = file.brotli;
    } else if (!file.gzip.empty() && AcceptsEncoding(acceptEncoding, "gzip")) {
        reply.contentEncoding = "gzip";
        reply.body = file.gzip;
    } else {
        reply.body = file.body;
    }
    return reply;
}

// The value of `key` in a query, or none.
std::optional<std::string_view> QueryValue(std::string_view query, std::string_view key) {
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view item = query.substr(0, amp);
        // The '=' must follow the key directly: for the key "id", "idx=7" is passed over and
        // "id=7" gives "7". The first match wins, "id=" gives an empty value, and nothing is
        // percent-decoded.
        if (item.size() > key.size() && item.starts_with(key) && item[key.size()] == '=')
            return item.substr(key.size() + 1);
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return std::nullopt;
}

}  // namespace

std::shared_ptr<const WatchFiles> WatchFiles::Load(const std::filesystem::path& pageDir,
                                                   const std::filesystem::path& assetsDir, std::string& why) {
    auto files = std::make_shared<WatchFiles>();
    for (const Listed& listed : kListed) {
        // Listed game paths already begin with data/, so `assetsDir` is the folder that contains
        // data, not data itself.
        const std::filesystem::path path = (listed.fromGame ? assetsDir : pageDir) / listed.file;
        std::optional<std::string> bytes = ReadWhole(path, why);
        if (!bytes) return nullptr;
        File file;
        file.contentType = listed.contentType;
        if (listed.compress) {
            file.gzip = Gzip(*bytes);
            file.brotli = Brotli(*bytes);
        }
        // Moved only after both compressed forms are made, since they read the same bytes.
        file.body = std::move(*bytes);
        files->files_.emplace(listed.served, std::move(file));
    }
    return files;
}

const WatchFiles::File* WatchFiles::Find(std::string_view name) const {
    // The map's transparent comparison lets a string_view be looked up without building a string.
    // The pointer returned lives as long as this object.
    const auto it = files_.find(name);
    // The page itself is only served at its own address.
    if (it == files_.end() || name == "watch.html") return nullptr;
    return &it->second;
}

const WatchFiles::File* WatchFiles::Page() const {
    const auto it = files_.find("watch.html");
    return it == files_.end() ? nullptr : &it->second;
}

std::filesystem::path DefaultWatchPageDir() {
    const std::filesystem::path dir = SelfDir();
    std::error_code ec;
    const std::filesystem::path beside = dir / "watch";
    const std::filesystem::path installed = dir.parent_path() / "share" / "brimhollow-scores" / "watch";
    // When neither folder exists the one beside the program is returned, so a failed load names
    // that path.
    if (!std::filesystem::exists(beside, ec) && std::filesystem::exists(installed, ec)) return installed;
    return beside;
}

std::filesystem::path DefaultGameAssetsDir() {
    const std::filesystem::path dir = SelfDir();
    std::error_code ec;
    const std::filesystem::path build = dir.parent_path() / "game";
    const std::filesystem::path installed = dir.parent_path() / "share" / "brimhollow";
    // Looks for data inside the folder, so a game folder without it does not hide the installed
    // assets.
    if (std::filesystem::exists(build / "data", ec)) return build;
    return installed;
}

Reply WatchReply(const WatchFiles* files, std::string_view path, std::string_view query,
                 std::string_view acceptEncoding) {
    if (path == kWatchPath) {
        const std::optional<std::string_view> id = QueryValue(query, "id");
        std::int64_t n = 0;
        // The whole value must be digits of a positive number: "12x" stops early at the x. An
        // empty or overflowing value passes the end test but leaves `n` at 0, which the last test
        // refuses.
        if (!id || std::from_chars(id->data(), id->data() + id->size(), n).ptr != id->data() + id->size() ||
            n <= 0) {
            return Plain(400, "This address names no game: it needs the number of a result (<code>?id=N</code>).");
        }
        const WatchFiles::File* page = files ? files->Page() : nullptr;
        if (!page) return Plain(404, "Watching games in the browser is not offered on this server.");
        Reply reply = Serve(*page, acceptEncoding);
        reply.securityPolicy = kWatchSecurityPolicy;
        return reply;
    }
    // Any path other than the page's own must begin with the prefix: its seven characters are cut
    // off unchecked, and substr throws on a shorter path.
    const WatchFiles::File* file = files ? files->Find(path.substr(kWatchFilesPrefix.size())) : nullptr;
    if (!file) return Plain(404, "There is no such file.");
    return Serve(*file, acceptEncoding);
}

}  // namespace scores
