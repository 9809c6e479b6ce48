#include "output/fatal_errors.h"

#include "output/messages.h"
#include "platform/dos_services.h"

MessageArgument ParameterArguments[2] = {{nullptr, UntilNul}, {nullptr, UntilNul}};

void ParameterError() {
    ShowMessage(Message::ParameterError, ParameterArguments);
    DosExit(255);
}
