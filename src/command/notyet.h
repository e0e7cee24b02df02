// Which commands still run the shared "[Not available yet]" body.
#pragma once
#include "text/core.h"

// True when fn is one of the placeholder commands.
bool notyet(CmdFn fn);
