// The conversion driver: one conversion and qzm's console output of it.
#pragma once

#include "app/settings.h"

// Prints message and a line feed to standard output and ends the process
// with exit status 1.
[[noreturn]] void fatal_error(const char* message);

// Converts the settings' input into its output and prints each step as qzm
// does; returns the exit status (ends the process on fatal errors).
int run_conversion(const Settings& settings);
