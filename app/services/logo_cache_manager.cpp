#include "services/logo_cache_manager.h"
