// The entry of the window module, which the reader loads only for an interactive run: so SDL
// and the libraries behind it cost a headless run nothing.

#include "platform/window_host.h"
#include "platform/window_module.h"

extern "C" ctecka::Host* CteckaMakeWindowHost(const char* bookDirectory) {
    return ctecka::MakeWindowHost(bookDirectory).release();
}
