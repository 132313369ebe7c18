// Where the program's own files are: the folder its pictures, packs, fonts
// and sounds are read from (the asset root). The program spells its asset
// paths relative ("data\Forms.dat", "sound/step.wav"); every open goes through
// AssetPath so they are found wherever the game was started from.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace plat {

// The folder of the running executable; empty when it cannot be told.
std::filesystem::path ExecutableFolder();

// Folders that may hold the assets, in the order they are tried: the
// executable's own folder (a build or an unpacked archive), the share folder
// beside it (<prefix>/bin -> <prefix>/share/brimhollow) and the share folder
// of the prefix the program was built for.
std::vector<std::filesystem::path> AssetRootCandidates(const std::filesystem::path& exeFolder);

// The first candidate holding the assets (its data/sprite.x is a file).
std::optional<std::filesystem::path> FindAssetRoot(
    const std::vector<std::filesystem::path>& candidates);

// The message for a program that found no assets: names every folder tried.
std::string NoAssetsMessage(const std::vector<std::filesystem::path>& candidates);

// The asset root for the rest of the run. Empty (the default) leaves paths
// relative to the current folder, which only tests rely on.
void SetAssetRoot(const std::filesystem::path& root);
const std::filesystem::path& AssetRoot();

// A program path as a file-system path: '\' becomes '/', and a relative path
// is taken from the asset root.
std::string AssetPath(const char* programPath);
inline std::string AssetPath(const std::string& programPath) {
    return AssetPath(programPath.c_str());
}

}  // namespace plat
