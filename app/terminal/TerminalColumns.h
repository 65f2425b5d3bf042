// How wide a line printed on a descriptor may be.
#pragma once

// A terminal's width (or COLUMNS when the terminal does not tell it); 80 into a file or pipe,
// so that what a script keeps does not depend on the window it ran in.
int TerminalColumns(int fd);
