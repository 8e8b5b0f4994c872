#include "app/scene_warnings.h"

#include <unistd.h>

#include <cstdio>

#include "scene/frame.h"

void Warn_Of_Empty_Scene() {
    // For the user who watches: a scene lit by its ambient light alone can
    // be meant, and a script's standard error stays as it was.
    if (!isatty(STDERR_FILENO)) return;
    const char *warning = nullptr;
    if (Frame.Objects == nullptr)
        warning = Frame.Fog_Distance != 0.0
                      ? "Warning: the scene has no OBJECT: every pixel is the colour of the fog\n"
                      : "Warning: the scene has no OBJECT: the picture is black\n";
    else if (Frame.Light_Sources == nullptr)
        warning = "Warning: the scene has no LIGHT_SOURCE: its objects show only their AMBIENT "
                  "light\n";
    if (warning == nullptr) return;
    std::fflush(stdout);
    std::fputs(warning, stderr);
    std::fflush(stderr);
}
