/*
 * Program entry: passes the command line to Run_Station and returns its exit code.
 */
#include "station_main.h"

int main(int argc, char** argv)
{
    return Run_Station(argc, argv);
}
