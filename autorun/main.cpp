#include "autorun/autorun_service.h"

int main() { return tolmara::autorun::RunServiceProgram(); }
