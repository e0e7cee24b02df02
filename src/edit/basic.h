// Cursor motion and marks.
#pragma once
#include "text/core.h"

int forwchar(int f, int n);
int backchar(int f, int n);
int gotoline(int f, int n);
int forwline(int f, int n);
int backline(int f, int n);
