/*
 * Defines the catalogue's log category, with debug messages off by default.
 */
#include "features/catalogue/CatalogueLog.h"

Q_LOGGING_CATEGORY(lcWalletCatalogue, "wallet.catalogue", QtInfoMsg)
