import Quillbay

// The window the application opens at start.
QuillbayApp {
    visible: true
}
