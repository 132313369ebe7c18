/*
 * Draws the loading screen by calling iRender itself, so progress appears while the caller is
 * still busy loading. BarSetUp comes first, as the other functions use its sprites and textures;
 * hiding or resetting shows only at the next render.
 */
#include "common/loading_bar.h"

#include "engine/texture_pack.h"

TMeshSprite loadingScreen;
TMeshSprite progressBar;
EngineHandle progressTextures[11] = {};
std::int32_t progressStep = 1;

namespace {
constexpr int kProgressTextureId = 1001600;
}

void BarSetUp() {
    loadingScreen.CreateFromFile("data\\loading.jpg", 0, 0, 800, 600, 40, 0);
    progressBar.CreateEmpty(41);
    progressStep = 1;
    // Pack entries count from 0 and pictures from 1: picture 10 is entry 9.
    for (int n = 1; n <= 10; ++n)
        progressTextures[n] = LoadPackTexture("data\\ProgressBar.dat",
                                              static_cast<std::uint16_t>(n - 1),
                                              kProgressTextureId + n);
    iMeshTextureSwap(progressBar.mesh, progressTextures[1]);
    ScaleMesh(progressBar.mesh, 465, 57);
    PlaceMesh(progressBar.mesh, 396, 531);
    ShowLoadingScreen();
}

void ShowLoadingScreen() {
    loadingScreen.Show();
    progressBar.Show();
    iRender();
}

void HideLoadingScreen() {
    loadingScreen.Hide();
    progressBar.Hide();
}

void AdvanceBar() {
    // Also keeps progressStep + 1 inside the array, whose last index is 10.
    if (progressStep >= 10) return;  // the bar has ten pictures
    iMeshTextureSwap(progressBar.mesh, progressTextures[progressStep]);
    iMeshTextureSwap(progressBar.mesh, progressTextures[progressStep + 1]);
    // Raised only after both swaps: at step 3 they name pictures 3 and 4.
    ++progressStep;
    iRender();
}

void ResetBar() {
    iMeshTextureSwap(progressBar.mesh, progressTextures[progressStep]);
    progressStep = 1;
    iMeshTextureSwap(progressBar.mesh, progressTextures[1]);
}
