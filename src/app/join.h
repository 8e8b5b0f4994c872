// trace --join: band files of one picture into the file of the whole.
#ifndef TRACE_APP_JOIN_H
#define TRACE_APP_JOIN_H

// The words after --join: [+wWIDTH +hHEIGHT] OUTPUT PART... Returns the
// exit status: 0 when OUTPUT holds the joined picture, 1 (with a message on
// the standard error) when nothing was written.
int Join_Main(int count, char **words);

#endif
