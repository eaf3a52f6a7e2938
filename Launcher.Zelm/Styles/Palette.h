#pragma once

// The launcher's colours as #AARRGGBB values. The style sheets write the same values literally;
// code that paints (the asset generator, views that draw) takes them from here.

#include <QtGui/qrgb.h>

namespace Launcher::Zelm::Styles::Palette {

inline constexpr QRgb WindowBackground = 0xFF000000;
inline constexpr QRgb Header = 0xFF1C1C1C;              // also splash and message windows
inline constexpr QRgb Navigation = 0xFF212121;          // footer, text on accent buttons, track
inline constexpr QRgb SidePanel = 0xF0212121;
inline constexpr QRgb ProgressBlock = 0xFF292929;
inline constexpr QRgb Separator = 0xFF303030;
inline constexpr QRgb LanguageToggle = 0xFF313131;
inline constexpr QRgb ProgressFrame = 0xFF393939;
inline constexpr QRgb SecondaryText = 0xFF7E7E7E;       // also the border of input fields
inline constexpr QRgb Disabled = 0xFF9E9E9E;
inline constexpr QRgb Accent = 0xFFFFBA00;
inline constexpr QRgb AccentHover = 0xFFFFD83B;
inline constexpr QRgb ErrorBorder = 0xFFAF2626;
inline constexpr QRgb ErrorText = 0xFFD34D4D;           // also outline button text under the pointer
inline constexpr QRgb SignOut = 0xFF720000;
inline constexpr QRgb SignOutHover = 0xFF9D0000;
inline constexpr QRgb ProgressFill = 0xFF9CFF00;
inline constexpr QRgb Settings = 0xFFD8A61F;
inline constexpr QRgb SettingsHover = 0xFFE6B535;
inline constexpr QRgb SettingsPressed = 0xFFC4961A;
inline constexpr QRgb InputText = 0xFFF1F5FA;
inline constexpr QRgb PrimaryText = 0xFFFFFFFF;         // also the border of outline buttons
inline constexpr QRgb Transparent = 0x00FFFFFF;

} // namespace Launcher::Zelm::Styles::Palette
