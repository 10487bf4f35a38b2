#pragma once

// The empty dialog of the settings tool's baseline.
#define IDD_EMPTY 1
