// RunMachine is part of the host contract and declared there.
#pragma once

#include "platform/host.h"
