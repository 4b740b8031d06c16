#pragma once

// The family the windows and the report's pages are drawn in: SimSun.
inline constexpr const char* kSongTiFamily = "宋体";

// The windows ask for "宋体" (SimSun), which only Windows has. Elsewhere this maps
// that family to an installed CJK font, so that the Chinese texts render. Call it
// once the application object exists and before the windows are built.
void InstallFontSubstitutions();
