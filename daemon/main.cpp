#include "daemon/daemon.h"
#include "platform/module_dir.h"

int main() { return tolmara::daemon::Daemon(tolmara::platform::GetModuleDir()).Run(); }
