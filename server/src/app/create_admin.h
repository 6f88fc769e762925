#pragma once
#include "app/cli_options.h"

namespace murmelo {
// Creates an administrator that must replace its temporary password at first sign-in. Prints the
// temporary password once, alone on standard output. Returns the exit code.
int runCreateAdmin(const CreateAdminOptions& options);
}  // namespace murmelo
