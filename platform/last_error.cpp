#include "dos_services.h"

uint16_t LastError = 0;
