#pragma once

// Registers the images and the style sheet compiled into the program
// (":/img/img/...", ":/img/style/kuno_tollen_desk.qss"). Resources in a static
// library stay unregistered until this runs; call it once before the first use.
void initTollenResources();
