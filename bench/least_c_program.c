/* The least C program: starts with the C library alone, writes nothing
   and ends. The floor for the capture's start-up
   (bench/capture_startup.sh). */
int main(void) { return 0; }
