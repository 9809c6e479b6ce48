#include "output/fatal_errors.h"

#include "output/text_output.h"
#include "platform/dos_services.h"

void ParameterError() {
    PutText("Parameterfehler");
    EndLine();
    DosExit(255);
}
