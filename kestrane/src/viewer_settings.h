// The viewer's stored preferences and the registry key that keeps them with the two
// default scene colours.
#pragma once
#include <cstdint>

namespace kestrane {

class CKsDoc;

struct ViewerSettings {
    int16_t precision = 2;             // decimal places shown, 0 to 16
    int32_t refreshDelay = 1000;       // milliseconds, 1 to 20,000
    bool updateWhileRendering = false; // repaint while a scene is drawn
};

// HKEY_LOCAL_MACHINE "software\Brivane\Ovrelle\Kestrane".
extern const char *const kSettingsKey;

// When the view is created: a new key gets the defaults and nothing is applied; otherwise
// every value is read (an unreadable one is written with its default, which is used) and
// applied to the document's settings and scene colours. doc may be null.
void ReadPreferences(CKsDoc *doc);
// When the view is destroyed: the scene's null-value and background colours (black and
// white without a document) and the three settings.
void WritePreferences(const CKsDoc *doc);

} // namespace kestrane
