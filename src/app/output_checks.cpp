/*
 * Collects the paths the output will write to and looks each up among the recorded inputs; the
 * first match ends the program.
 */
#include "app/output_checks.h"

#include <string>

#include "core/fatal.h"
#include "core/input_files.h"
#include "core/settings.h"
#include "pictures/png.h"
#include "pictures/raw.h"

void Refuse_Output_Over_Input() {
    // Output_File_Paths must leave one slot free, since a PNG adds its lines file.
    std::string paths[4];
    int count = Output_File_Paths(Output_File_Handle, Output_File_Name, paths);
    if (Is_PNG_Handle(Output_File_Handle)) paths[count++] = PNG_Lines_File_Name(Output_File_Name);
    for (int i = 0; i < count; i++) {
        const char *input = Input_File_Named(paths[i].c_str());
        if (input != nullptr)
            Fatal(true, true, 1,
                  "The output file %s is the input file %s: choose another output file\n",
                  paths[i].c_str(), input);
    }
}
