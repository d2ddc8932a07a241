#include <sys/socket.h>
#include <sqlite3.h>
#include <unistd.h>
