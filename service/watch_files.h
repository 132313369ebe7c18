// The watch page: a verified game played again in the browser. The page,
// its script, style and WebAssembly module, and the game's own pictures the
// script draws with, read once at start and served from memory. Only the
// names of a fixed list are served; nothing of a request reaches a path.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace scores {

struct Reply;

// The page's address (/watch?id=N) and the folder its files are under.
inline constexpr std::string_view kWatchPath = "/watch";
inline constexpr std::string_view kWatchFilesPrefix = "/watch/";

// The watch page's policy: scripts and the module from the service only, and
// the compiling of WebAssembly, which no other page may do.
inline constexpr std::string_view kWatchSecurityPolicy =
    "default-src 'none'; script-src 'self' 'wasm-unsafe-eval'; connect-src 'self'; style-src 'self'; "
    "img-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

class WatchFiles {
public:
    struct File {
        std::string contentType;
        std::string body, gzip, brotli;  // the compressed forms only for text and the module
    };

    // Reads the page's files from `pageDir` and the pictures from the
    // game's `assetsDir` (its data/ folder). Nothing when a file is missing
    // or unreadable; `why` names it.
    static std::shared_ptr<const WatchFiles> Load(const std::filesystem::path& pageDir,
                                                  const std::filesystem::path& assetsDir, std::string& why);

    // A file by its name under /watch/, or none for a name not on the list.
    const File* Find(std::string_view name) const;
    // The page itself, served at /watch only.
    const File* Page() const;

private:
    std::map<std::string, File, std::less<>> files_;
};

// The page's files: "watch" beside the service in a build, else the
// installation's share/brimhollow-scores/watch.
std::filesystem::path DefaultWatchPageDir();
// The game's assets: build/game beside the service's build folder, else
// where the game installs them.
std::filesystem::path DefaultGameAssetsDir();

// The answer to /watch?... and /watch/NAME; `files` may be none (watching
// is not offered). Pages ask for the encodings the request accepts.
Reply WatchReply(const WatchFiles* files, std::string_view path, std::string_view query,
                 std::string_view acceptEncoding);

}  // namespace scores
