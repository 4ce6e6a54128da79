#include "data/src/store.h"
