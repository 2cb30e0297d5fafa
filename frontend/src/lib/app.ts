// Identity the pages show; the version is the application context's.
export const PRODUCT_NAME = "Parvolin";
export const APP_VERSION = "0.1.1";
