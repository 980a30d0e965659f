/*
 * Hands the command line to the application and returns its result.
 */
#include "app/vennic_app.h"

int main(int argc, char* argv[]) {
  return vennic::VennicApp::runMain(argc, argv);
}
