#include "fault_plan.h"

FaultPlan TheFaultPlan;
