// Stand-in program: only its resources and its place in the package are checked.
int main(void) {
    return 0;
}
