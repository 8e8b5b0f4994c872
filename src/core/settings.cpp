/*
 * Storage for the settings of a run; having no initialisers, these globals start as zero, false or
 * null.
 */
#include "core/settings.h"

unsigned Options;
int Quality;
int First_Line;
int Last_Line;
bool Last_Line_Given;
double Antialias_Threshold;
bool Exact_Band;
int16_t File_Buffer_Size;
char OutputFormat;
char DisplayFormat;
char Input_File_Name[FILE_NAME_SIZE];
char Output_File_Name[FILE_NAME_SIZE];
char *Library_Paths[MAX_LIBRARY_PATHS];
int Library_Path_Index;
