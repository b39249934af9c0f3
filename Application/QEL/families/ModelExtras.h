// Installs what the node families take from the rest of the model: the table items of the
// network element and the auxiliary cross-connection and fault contexts.
#pragma once

// Process-wide; call once at start-up before the first network element is made.
void QelInstallModelExtras();
