#pragma once

// The bench programs draw nothing anyone looks at: they run on the offscreen platform unless
// QT_QPA_PLATFORM names another. Call before the application object is made.
void preferOffscreenPlatform();
