// The display record and the VGA's refresh are part of the host contract.
#pragma once

#include "platform/display_record.h"
