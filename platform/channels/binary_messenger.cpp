#include "channels/binary_messenger.h"
