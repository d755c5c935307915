// Placeholder so a layer without sources still builds as a library.
