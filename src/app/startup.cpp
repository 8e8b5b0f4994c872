// The entry: the start-up sequence from the option words to the statistics,
// and the program's endings.
#include "app/startup.h"

#include <cstdio>
#include <cstring>

#include "app/additions.h"
#include "app/join.h"
#include "app/option_warnings.h"
#include "app/options.h"
#include "app/output_checks.h"
#include "app/printouts.h"
#include "app/render_summary.h"
#include "app/scene_warnings.h"
#include "core/fatal.h"
#include "core/settings.h"
#include "display/console_keys.h"
#include "display/terminal_preview.h"
#include "geometry/intersection_queue.h"
#include "geometry/scene_hits.h"
#include "geometry/small_spheres.h"
#include "import/import_command.h"
#include "language/parser.h"
#include "language/tokenizer.h"
#include "pictures/dump.h"
#include "pictures/png.h"
#include "pictures/raw.h"
#include "pictures/targa.h"
#include "render/continuing.h"
#include "render/picture_lines.h"
#include "render/render_crew.h"
#include "render/render_loop.h"
#include "shading/lighting.h"
#include "shading/noise.h"

int Display_Started;

// An ending can run release_terminal twice, as close_all followed by Exit_Program does; this keeps
// display_close to one call.
static bool Display_Closed = false;

// Leaves the preview (once) and gives the console keys back: at every
// ending of the program.
static void release_terminal() {
    if ((Options & OPTION_DISPLAY) && Display_Started && !Display_Closed) {
        // Set before the call, so that an ending reached from inside display_close does not enter
        // it again.
        Display_Closed = true;
        display_close();
    }
    // Reached even when console_init never ran, as without OPTION_EARLY_EXIT, so it must not
    // depend on that call.
    console_restore();
}

// A declared model's name must not be a keyword.
static bool Is_Reserved_Word(const char *word) {
    // The whole word must match, case included.
    for (const Reserved_Word_Struct &row : Reserved_Words)
        if (std::strcmp(row.Token_Name, word) == 0) return true;
    return false;
}

int Trace_Main(int argc, char **argv) {
    // Both commands count only as the first word and receive the words after it: for "trace --join
    // a b", argc is 4 and Join_Main gets 2 words starting at a.
    if (argc > 1 && std::strcmp(argv[1], "--join") == 0) return Join_Main(argc - 2, argv + 2);
    if (argc > 1 && std::strcmp(argv[1], "--import") == 0)
        return Import_Main(argc - 2, argv + 2, Is_Reserved_Word);
    // Set before the first ending through Fatal or Exit_Program can happen, so that each of them
    // gives the terminal back.
    Set_Ending_Actions(release_terminal, Close_Output_File);
    // Looked for at every position and before the title is printed; it wins over --help when both
    // are given.
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("Orvo Ray Trace   Version 2.12\n");
            return 0;
        }
    }
    std::printf("\n\n          Orvo Ray Trace   Version 2.12\n");
    std::printf("          ----------------------------\n\n");
    if (argc == 1) usage();
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--help") == 0) {
            print_usage_text();
            print_additions();
            return 0;
        }
    }

    // The order gives precedence: the starting settings, then trace.def and ORVOOPT, then the
    // command line, each able to change what came before.
    init_vars();
    Display_Started = 0;
    Output_File_Name[0] = '\0';
    // Emptied before any option word is read, because +l adds directories; Locate_File searches
    // the entries below Library_Path_Index.
    Library_Paths[0] = nullptr;
    Library_Path_Index = 0;

    get_defaults();
    parse_command_line(argc, argv);

    // -1 stands for no last line chosen. It is replaced only after all option words, when the
    // height is settled: a height of 480 gives 480.
    if (Last_Line == -1) Last_Line = Frame.Screen_Height;

    if (!Valid_Screen_Size(Frame.Screen_Width, Frame.Screen_Height))
        Fatal(true, false, 1, "\nThe picture must be 1 to %d pixels wide and high, not %d x %d\n",
              MAX_SCREEN_SIZE, Frame.Screen_Width, Frame.Screen_Height);
    // A continued render takes its size from its file, and is fitted to it.
    if (!((Options & OPTION_FILE_OUTPUT) && (Options & OPTION_CONTINUE))) Fit_Line_Range();

    if (Options & OPTION_FILE_OUTPUT) {
        switch (OutputFormat) {
        case 't':
        case 'T':
            Output_File_Handle = Get_Targa_File_Handle();
            break;
        case 'd':
        case 'D':
        // An empty format selects the dump format.
        case '\0':
            Output_File_Handle = Get_Dump_File_Handle();
            break;
        case 'r':
        case 'R':
            Output_File_Handle = Get_Raw_File_Handle();
            break;
        case 'p':
            Output_File_Handle = Get_PNG_File_Handle();
            break;
        default:
            std::fprintf(stderr, "Unrecognized output file format %c\n", OutputFormat);
            Exit_Program(1);
        }
        if (Output_File_Handle == nullptr) {
            close_all();
            Exit_Program(1);
        }
        // The default name depends on the handle, so the format has to be chosen first; a name
        // given by the user is kept.
        if (Output_File_Name[0] == '\0')
            copy_file_name(Output_File_Name, Output_File_Handle->Default_File_Name(), "Output");
        Warn_Of_Output_Extension();
    }

    Print_Options();
    // They start while the scene is read.
    Start_Render_Threads();

    Initialize_Tokenizer(Input_File_Name);
    std::printf("Parsing...\n");
    std::fflush(stdout);
    Parse(&Frame);
    Terminate_Tokenizer();
    Warn_Of_Empty_Scene();
    Warn_Of_Unseen_Spheres(Frame.Objects);
    // Has to follow Parse, which is when INCLUDE files and pictures are recorded as inputs, and
    // precede the opening of the output file, which could already destroy one of them.
    if (Options & OPTION_FILE_OUTPUT) Refuse_Output_Over_Input();

    if (Options & OPTION_DISPLAY) {
        std::printf("Displaying...\n");
        std::fflush(stdout);
        display_init(Frame.Screen_Width, Frame.Screen_Height);
        // Set only once display_init has returned, so release_terminal never closes a display that
        // was not opened.
        Display_Started = 1;
    }

    if (!(Options & OPTION_FILE_OUTPUT)) {
        initialize_renderer();
    } else if (Options & OPTION_CONTINUE) {
        // Opened before initialize_renderer because the picture size comes from this file; the
        // lines already rendered are read back once the renderer is set up.
        Open_Continued_File();
        initialize_renderer();
        Read_Rendered_Part();
    } else {
        Open_Output_File(WRITE_MODE, true);
        initialize_renderer();
    }

    pq_init();
    Initialize_Noise();
    Make_Object_List(Frame.Objects, &Frame.View_Point.Location);
    if (Options & OPTION_BOUNDING_HIERARCHY) {
        Make_Object_Hierarchy(static_cast<unsigned>(Render_Thread_Count()), Always_Stops_Light);
        Number_Shadow_Lights(Frame.Light_Sources);
    }

    if (!(Options & OPTION_DISPLAY)) std::printf("Rendering...\n");
    std::fflush(stdout);
    // The console keys are taken only now, after parsing and set-up; release_terminal gives them
    // back at the end.
    if (Options & OPTION_EARLY_EXIT) console_init();

    Render_Summary_Start();
    Start_Tracing();
    Render_Summary_End();
    // Before the prompt of +p, which waits for the user who reads it; the
    // preview holds the screen until the key, and the summary then follows
    // the statistics as without +p.
    bool summary_first = (Options & OPTION_PROMPT_EXIT) && !(Options & OPTION_DISPLAY);
    if (summary_first) Print_Render_Summary();
    // Comes before close_all, which leaves the preview through release_terminal: a wait for a key
    // needs the picture still on the screen. The statistics follow once the terminal is back to
    // normal.
    display_finished();
    close_all();
    print_stats();
    if (!summary_first) Print_Render_Summary();
    std::fflush(stdout);
    return 0;
}
