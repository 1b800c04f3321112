#pragma once

// Points the settings store at the tool's own profile (registry key and
// profile name; the folder stays as the store has it). The desktop tool and
// the commands that store access codes use the same profile.
void SelectSettingsProfile();
