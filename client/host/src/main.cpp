/*
 * Entry point of the host program; runHost does all the work.
 */
#include "app/application.h"

int main(int argc, char** argv) { return murmelo::runHost(argc, argv); }
