/*
 * Finds the folder that holds the game's assets and maps the program's own path spellings into it.
 * The executable's folder yields a list of candidates, the first one with the probe file wins, and
 * SetAssetRoot stores the choice that AssetPath then reads.
 */
#include "platform/paths.h"

#include <system_error>

namespace fs = std::filesystem;

namespace plat {
namespace {

#ifdef BRIM_INSTALL_DATADIR
constexpr const char* kInstalledAssets = BRIM_INSTALL_DATADIR;
#else
constexpr const char* kInstalledAssets = "";
#endif

// A file every asset root has: the quad every mesh is made from.
constexpr const char* kProbe = "data/sprite.x";

fs::path& Root() {
    static fs::path root;
    return root;
}

}  // namespace

fs::path ExecutableFolder() {
    std::error_code ec;
    // The link names the running binary whatever the current folder is. With an error_code, a
    // failed read gives an empty path instead of an exception.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe.parent_path();
}

std::vector<fs::path> AssetRootCandidates(const fs::path& exeFolder) {
    std::vector<fs::path> out;
    // Folders are normalised before they are compared, so one reached twice is tried and reported
    // once, at its earlier place.
    auto add = [&](const fs::path& p) {
        if (p.empty()) return;
        const fs::path folder = p.lexically_normal();
        for (const fs::path& seen : out)
            if (seen == folder) return;
        out.push_back(folder);
    };
    if (!exeFolder.empty()) {
        add(exeFolder);
        add(exeFolder.parent_path() / "share" / "brimhollow");
    }
    add(kInstalledAssets);
    return out;
}

std::optional<fs::path> FindAssetRoot(const std::vector<fs::path>& candidates) {
    for (const fs::path& folder : candidates) {
        std::error_code ec;
        if (fs::is_regular_file(folder / kProbe, ec)) return folder;
    }
    return std::nullopt;
}

std::string NoAssetsMessage(const std::vector<fs::path>& candidates) {
    std::string text = "The game cannot find its pictures and sounds. It looked in:\n";
    for (const fs::path& folder : candidates) text += "  " + folder.string() + "\n";
    text += "Install the game again, or start it from the folder it was built in.";
    return text;
}

void SetAssetRoot(const fs::path& root) { Root() = root; }
const fs::path& AssetRoot() { return Root(); }

std::string AssetPath(const char* programPath) {
    std::string path = programPath ? programPath : "";
    for (char& c : path)
        if (c == '\\') c = '/';
    // Tested after the slashes are turned, so a leading '\' also counts as absolute and bypasses
    // the root.
    if (Root().empty() || path.empty() || path.front() == '/') return path;
    return (Root() / path).string();
}

}  // namespace plat
