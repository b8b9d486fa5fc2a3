// Placeholder until the virtual printer lands.
int main() { return 1; }
