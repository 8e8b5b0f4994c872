// What the program prints of itself: the usage text, the settings in
// effect and the statistics at the end.
#include "app/printouts.h"

#include <cstdio>

#include "core/fatal.h"
#include "core/settings.h"
#include "core/statistics.h"
#include "scene/frame.h"

// The ending for a command line without words. --help calls print_usage_text by itself instead,
// because it ends with status 0.
void usage() {
    print_usage_text();
    Exit_Program(1);
}

void print_usage_text() {
    // The strings carry their own newlines, since fputs adds none; the last entry closes the text.
    static const char *const text[] = {
        "\nUsage:",
        "\n   trace  [+/-] Option1 [+/-] Option2",
        "\n",
        "\n Options:",
        "\n    dx = display in format x",
        "\n    v  = verbose",
        "\n    p  = prompt exit",
        "\n    x  = enable early exit by key hit",
        "\n    fx = write output file in format x",
        "\n         ft - Uncompressed Targa-24  fd - Orvo/QRT Dump  fr - 3 Raw Files",
        "\n    a  = perform antialiasing",
        "\n    c  = continue aborted trace",
        "\n    qx = image quality 0=rough, 9=full",
        "\n    lxxx = library path prefix",
        "\n    wxxx = width of the screen",
        "\n    hxxx = height of the screen",
        "\n    sxxx = start at line number xxx",
        "\n    exxx = end at line number xxx",
        "\n    bxxx = Use xxx kilobytes for output file buffer space",
        "\n    ifilename = input file name",
        "\n    ofilename = output file name",
        "\n\n",
    };
    for (const char *line : text) std::fputs(line, stdout);
}

// Writes the settings out as option words again. For the switches the sign tells on from off; the
// number and name words show a minus that means nothing, since parse_option ignores the sign where
// it sets no bit.
void Print_Options() {
    std::printf("Options in effect: ");
    std::printf((Options & OPTION_CONTINUE) ? "+c " : "-c ");
    if (Options & OPTION_DISPLAY)
        std::printf("+d%c ", DisplayFormat);
    else
        std::printf("-d ");
    std::printf((Options & OPTION_VERBOSE) ? "+v " : "-v ");
    // A bare +f was stored as t and so shows as +ft.
    if (Options & OPTION_FILE_OUTPUT)
        std::printf("+f%c ", OutputFormat);
    else
        std::printf("-f ");
    std::printf((Options & OPTION_PROMPT_EXIT) ? "+p " : "-p ");
    std::printf((Options & OPTION_EARLY_EXIT) ? "+x " : "-x ");
    // %f gives six decimals: the starting threshold 0.3 shows as +a0.300000.
    if (Options & OPTION_ANTIALIAS)
        std::printf("+a%f ", Antialias_Threshold);
    else
        std::printf("-a ");
    if (Options & OPTION_DEBUG) std::printf("+z ");
    // An addition: shown only when on, so the line is unchanged without it.
    if (Options & OPTION_BOUNDING_HIERARCHY) std::printf("+u ");
    // The size is held in bytes and shown in whole kilobytes: +b4 is stored as 4096 and shows as
    // -b4, while the least size, 512, shows as -b0. Zero means no b word was given.
    if (File_Buffer_Size != 0) std::printf("-b%d ", File_Buffer_Size / 1024);
    // Trace_Main has by now replaced an unset last line with the height, so -e shows a real line
    // number. With +c the numbers are still those of the option words, as the old file is opened
    // later.
    std::printf("-q%d -w%d -h%d -s%d -e%d\n-i%s ", Quality, Frame.Screen_Width,
                Frame.Screen_Height, First_Line, Last_Line, Input_File_Name);
    // An empty name has already been filled with the format's default.
    if (Options & OPTION_FILE_OUTPUT) std::printf("-o%s ", Output_File_Name);
    for (int i = 0; i < Library_Path_Index; i++) std::printf("-l%s ", Library_Paths[i]);
    std::printf("\n");
}

void print_stats() {
    const Statistics &s = Stats;
    // int64_t is long on some platforms and long long on others; the cast makes each argument fit
    // %lld on both.
    auto n = [](int64_t v) { return static_cast<long long>(v); };
    std::printf("                  Statistics\n");
    std::printf("                  ----------\n\n");
    // Ten is the least width: a longer number is printed whole and pushes the rest of its row to
    // the right.
    std::printf("# Rays:  %10lld    # Pixels:  %10lld  # Pixels supersampled: %10lld\n\n",
                n(s.Number_Of_Rays), n(s.Number_Of_Pixels), n(s.Number_Of_Pixels_Supersampled));
    std::printf("\nIntersection Tests:\n\n");
    std::printf("   Type       Tests    Succeeded\n");
    std::printf("   ----    ----------  ----------\n\n");
    std::printf("  Sphere   %10lld  %10lld\n", n(s.Ray_Sphere_Tests), n(s.Ray_Sphere_Tests_Succeeded));
    std::printf("  Plane    %10lld  %10lld\n", n(s.Ray_Plane_Tests), n(s.Ray_Plane_Tests_Succeeded));
    std::printf("  Triangle %10lld  %10lld\n", n(s.Ray_Triangle_Tests),
                n(s.Ray_Triangle_Tests_Succeeded));
    std::printf("  Quadric  %10lld  %10lld\n", n(s.Ray_Quadric_Tests),
                n(s.Ray_Quadric_Tests_Succeeded));
    std::printf("  Quartic  %10lld  %10lld\n", n(s.Ray_Quartic_Tests),
                n(s.Ray_Quartic_Tests_Succeeded));
    std::printf("  Bounds   %10lld  %10lld\n\n", n(s.Bounding_Region_Tests),
                n(s.Bounding_Region_Tests_Succeeded));
    std::printf("  Calls to Noise:   %10lld\n", n(s.Calls_To_Noise));
    std::printf("  Calls to DNoise:  %10lld\n", n(s.Calls_To_DNoise));
    std::printf("  Shadow Ray Tests: %10lld     Blocking Objects Found:  %10lld\n",
                n(s.Shadow_Ray_Tests), n(s.Shadow_Rays_Succeeded));
    std::printf("  Reflected Rays:   %10lld\n", n(s.Reflected_Rays_Traced));
    std::printf("  Refracted Rays:   %10lld\n", n(s.Refracted_Rays_Traced));
    std::printf("  Transmitted Rays: %10lld\n", n(s.Transmitted_Rays_Traced));
}
