// Cursor motion and marks.
#pragma once
#include "text/core.h"
#include "command/commands.h"

